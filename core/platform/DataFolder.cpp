/*
 * Gives access to the files of one folder by bare name. The constructor creates the folder and
 * stores its path with a trailing slash; FullPath checks a name and joins it to that path, and the
 * reading, writing and deleting methods go through it. The writing methods share WriteBytes and
 * differ in the open mode. A rejected name raises invalid_argument, while failed reads, writes,
 * deletions and renames raise runtime_error.
 */
#include "core/platform/DataFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace talver {
namespace fs = std::filesystem;

namespace {

bool IsSafeName(const std::string& name) {
    // Separators and the two dot names are rejected because they could lead out of the folder, and
    // a zero byte because it would cut the path short in system calls. Dots inside a name, as in
    // "a..b", are allowed.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    if (!out) throw std::runtime_error("Не удалось открыть файл для записи: " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then, for example on a full disk, is
    // still caught by the check below.
    out.close();
    if (!out) throw std::runtime_error("Не удалось записать файл: " + path);
}

}  // namespace

DataFolder::DataFolder(std::string path) {
    if (path.empty()) path = ".";
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        throw std::runtime_error("Не удалось создать папку данных " + path + ": " + ec.message());
    if (path.back() != '/') path += '/';
    path_ = std::move(path);
}

std::string DataFolder::FullPath(const std::string& name) const {
    if (!IsSafeName(name)) throw std::invalid_argument("Недопустимое имя файла: " + name);
    return path_ + name;
}

bool DataFolder::Matches(const std::string& pattern, const std::string& name) {
    // Iterative wildcard match with one backtrack point for the last '*'.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            // On a mismatch the last '*' takes one more character and matching resumes after it.
            // With "*.db" and "a.b.db", the first dot matches but 'b' is not 'd', so the star
            // grows until it covers "a.b".
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> DataFolder::List(const std::string& pattern) const {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(path_, ec)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        if (Matches(pattern, name)) names.push_back(std::move(name));
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool DataFolder::Exists(const std::string& name) const {
    std::error_code ec;
    return fs::is_regular_file(FullPath(name), ec);
}

void DataFolder::Delete(const std::string& name) const {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so Delete succeeds then too.
    fs::remove(FullPath(name), ec);
    if (ec)
        throw std::runtime_error("Не удалось удалить файл " + FullPath(name) + ": " + ec.message());
}

std::vector<uint8_t> DataFolder::ReadAll(const std::string& name) const {
    const std::string path = FullPath(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Не удалось открыть файл для чтения: " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Не удалось прочитать файл: " + path);
    return bytes;
}

void DataFolder::WriteAll(const std::string& name, const std::vector<uint8_t>& bytes) const {
    WriteBytes(FullPath(name), bytes, std::ios::trunc);
}

void DataFolder::WritePrivate(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = FullPath(name);
    // The file is created empty and restricted to its owner before the content goes in, so the
    // bytes are not written under wider permissions. Truncating it again below keeps those
    // permissions.
    WriteBytes(path, {}, std::ios::trunc);
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    if (ec)
        throw std::runtime_error("Не удалось закрыть доступ к файлу " + path + ": " + ec.message());
    WriteBytes(path, bytes, std::ios::trunc);
}

void DataFolder::Append(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // Append mode creates the file when it is missing, so a first part needs no separate call.
    WriteBytes(FullPath(name), bytes, std::ios::app);
}

void DataFolder::Rename(const std::string& from, const std::string& to) const {
    std::error_code ec;
    // An existing file under the target name is replaced.
    fs::rename(FullPath(from), FullPath(to), ec);
    if (ec)
        throw std::runtime_error("Не удалось переименовать " + FullPath(from) + ": " +
                                 ec.message());
}

}  // namespace talver
