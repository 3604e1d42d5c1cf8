#include "core/data/Data.h"

#include <sqlite3.h>

#include "core/data/ContentHasher.h"
#include "core/data/DataSqlNames.h"
#include "core/data/GameFileCheck.h"
#include "core/data/OrderLog.h"
#include "core/db/DataError.h"
#include "core/db/DbFileLock.h"
#include "core/db/DbJournal.h"

namespace talver {

using namespace datasql;

namespace {

// A file name without folder and extension: no separators, so it stays in the data folder.
void CheckDbName(const std::string& name) {
    // The explicit length 3 keeps the zero byte in the searched set; without it the view would end
    // after the backslash.
    const bool bad = name.empty() || name == "." || name == ".." ||
                     name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
    if (bad) throw DataError("Недопустимое имя файла БД: «" + name + "»");
}

}  // namespace

Data::Data(const std::string& DBName, const std::string& DBHost, const std::string& hostName,
           bool isContinue, DataContext ctx)
    : ctx_(std::move(ctx)) {
    UpdateList[10] = &Data::UpdateTo11;
    UpdateList[11] = &Data::UpdateTo12;
    CheckDbName(DBName);
    // Refused before the file is opened, so that no empty file is left behind.
    if (!isContinue && hostName.empty()) throw DataError("Пустое имя хоста");

    const std::string path = ctx_.DBPath + DBName + ".db";
    DbConnection::CheckIsFile(path);  // a pipe, a device or a folder is neither opened nor claimed
    claim_ = std::make_unique<DbFileLock>(path, !isContinue);
    con_ = std::make_unique<DbConnection>(
        path, isContinue ? DbOpenMode::ReadWrite : DbOpenMode::ReadWriteCreate);
    WatchRollbacks();
    Log("Файл БД: " + path);
    CheckFile(isContinue);
    if (isContinue) {
        UpdateVersionDB();
    } else {
        CreateFromScenario(DBHost, hostName);
    }
}

Data::Data(std::unique_ptr<DbConnection> con, DataContext ctx)
    : ctx_(std::move(ctx)), con_(std::move(con)) {
    UpdateList[10] = &Data::UpdateTo11;
    UpdateList[11] = &Data::UpdateTo12;
    if (!con_) throw DataError("Нет соединения с БД");
    WatchRollbacks();
}

int64_t Data::TotalChanges() const {
    return sqlite3_total_changes64(con_->Handle().getHandle());
}

int Data::Write(const SqlText& sql, const DbParams& params) {
    const int64_t before = TotalChanges();
    const bool scoresValid = hexScores_ && hexScoresAt_ == before;
    const bool marksValid = turnMarks_ && turnMarksAt_ == before;
    const int changed = con_->Execute(sql, params);
    const int64_t after = TotalChanges();
    if (scoresValid) hexScoresAt_ = after;
    if (marksValid) turnMarksAt_ = after;
    return changed;
}

void Data::WatchRollbacks() {
    sqlite3_rollback_hook(
        con_->Handle().getHandle(),
        [](void* self) {
            static_cast<Data*>(self)->ForgetHexScores();
            static_cast<Data*>(self)->ForgetTurnMarks();
        },
        this);
}

Data::~Data() {
    if (!con_) return;
    con_->RollbackAfterFailure();
    // The hook holds this object's address, so it is removed before the object goes.
    sqlite3_rollback_hook(con_->Handle().getHandle(), nullptr, nullptr);
    try {
        DbJournal::ToOneFile(*con_);  // the file at rest is the whole saved game
    } catch (const std::exception&) {
        // The log stays beside the file; the next open takes it in.
    }
}

ContentHasher& Data::Hasher() {
    if (!hasher_) hasher_ = std::make_unique<ContentHasher>(*con_);
    return *hasher_;
}

std::string Data::ContentDigest() {
    return Hasher().Digest();
}

void Data::Log(const std::string& line) const {
    if (ctx_.Log) ctx_.Log(line);
}

void Data::Fail(const std::string& message) {
    con_->RollbackAfterFailure();
    throw DataError(message);
}

void Data::CheckFile(bool isContinue) {
    if (isContinue) {
        GameFileCheck::CheckSavedGame(*con_);
    } else {
        GameFileCheck::CheckSound(*con_);
    }
    GameFileCheck::UseRollbackJournal(*con_);
}

void Data::Begin() {
    con_->Begin();
}

void Data::End() {
    if (con_->InTransaction()) con_->Commit();
}

void Data::UpdateVersionDB() {
    const int version = con_->UserVersion();
    if (version == DB_VERSION) return;
    if (version < 0 || version > DB_VERSION) {
        throw DataError("Неизвестная версия структуры БД " + std::to_string(version) +
                        " в файле «" + Path() + "»");
    }
    // A file of layout 10 runs step 10 alone; one of layout 9 first passes step 9, which is null
    // and only logged.
    for (int i = version; i < UPDATE_COUNT; ++i) {
        if (UpdateList[i]) (this->*UpdateList[i])();
        Log("Производится обновление №" + std::to_string(i) + " структуры БД.");
    }
}

// Layout 10 had no player names.
void Data::UpdateTo11() {
    Begin();
    con_->SetUserVersion(11);
    con_->Execute(SqlText::Fill(
        "INSERT INTO {0} ({1}, {2}) VALUES ({3}, '---'), ({4}, '---')",
        {Tb::Game, G::key, G::value, Q(GameParams::HostName), Q(GameParams::ClientName)}));
    End();
}

// Layout 11 had no order log. The log of an upgraded file starts here, with the whole file as
// it stood: a replay of it starts from that image.
void Data::UpdateTo12() {
    OrderLog::Entry upgrade;
    upgrade.op = OrderLog::UPGRADE;
    upgrade.message = OrderLog::FileImage(*con_);
    upgrade.turn = std::stoi(GetParam(GameParams::Turn).value_or("1"));
    upgrade.phase = std::stoi(GetParam(GameParams::Phase).value_or("0"));
    Begin();
    con_->SetUserVersion(DB_VERSION);
    OrderLog::Create(*con_);
    OrderLog::Append(*con_, upgrade);
    End();
}

}  // namespace talver
