/*
 * Assembles statement texts while keeping each "?" in step with its value in the parameter list.
 * Fill does the parsing; Literal is Fill without arguments, and Repeat builds on Literal, while
 * Join only strings finished parts together.
 */
#include "core/db/SqlText.h"

#include "core/db/DataError.h"
#include "core/db/SqlArg.h"

namespace talver {

namespace {

[[noreturn]] void BadTemplate(std::string_view tmpl) {
    throw DataError("Неверный шаблон SQL: " + std::string(tmpl));
}

}  // namespace

SqlText SqlText::Fill(Template tmpl, std::initializer_list<SqlArg> args) {
    const std::string_view text = tmpl.Text();
    std::string out;
    DbParams params;
    out.reserve(text.size() + 16 * args.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') {
            out += text[i];
            continue;
        }
        std::size_t index = 0;
        std::size_t j = i + 1;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            index = index * 10 + static_cast<std::size_t>(text[j] - '0');
        }
        // Rejects "{}", "{x}", an unclosed "{1" and, with two arguments, "{2}". A "{" has no
        // escape, so it can't appear as plain text.
        if (j == i + 1 || j >= text.size() || text[j] != '}' || index >= args.size()) {
            BadTemplate(text);
        }
        const SqlArg& arg = std::data(args)[index];
        out += arg.Text();
        // A placeholder used twice adds its values twice, because each "?" in the output takes its
        // own.
        params.insert(params.end(), arg.Params().begin(), arg.Params().end());
        i = j;
    }
    return SqlText(std::move(out), std::move(params));
}

SqlText SqlText::Literal(Template tmpl) {
    return Fill(tmpl, {});
}

SqlText SqlText::Join(const std::vector<SqlText>& parts, Template separator) {
    std::string out;
    DbParams params;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator.Text();
        out += parts[i].Text();
        params.insert(params.end(), parts[i].Params().begin(), parts[i].Params().end());
    }
    return SqlText(std::move(out), std::move(params));
}

SqlText SqlText::Repeat(Template part, Template separator, std::size_t count) {
    // Parsed even when count is 0, so a placeholder in the part throws either way. Without
    // arguments it carries no parameters, hence none are passed on below.
    const SqlText one = Literal(part);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += separator.Text();
        out += one.Text();
    }
    return SqlText(std::move(out));
}

}  // namespace talver
