#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/DbValue.h"

namespace talver {

class SqlArg;

// A statement text assembled from a template literal of the program and SqlArg values (names,
// quoted enumeration names, integers, other SqlTexts), with the values bound to its parameters.
// Nothing else can make one, so no text from outside is ever spliced into a statement: such
// text is bound as a parameter instead. An integer becomes a parameter "?" with its value in
// Params(), so that statements differing only in their numbers share one text (and are
// prepared once).
class SqlText {
  public:
    // A template literal with numbered placeholders {0}, {1}, ... Only a string literal known at
    // compile time converts to a Template.
    class Template {
      public:
        template <std::size_t N>
        consteval Template(const char (&text)[N]) : text_(text, N - 1) {}
        std::string_view Text() const { return text_; }

      private:
        std::string_view text_;
    };

    // The template with each {n} replaced by the text of args[n]. DataError when a placeholder
    // is malformed or names a missing argument.
    static SqlText Fill(Template tmpl, std::initializer_list<SqlArg> args);
    // A template without placeholders, as is.
    static SqlText Literal(Template tmpl);
    // The parts one after another, `separator` between each two.
    static SqlText Join(const std::vector<SqlText>& parts, Template separator);
    // `count` copies of `part`, `separator` between each two.
    static SqlText Repeat(Template part, Template separator, std::size_t count);

    const std::string& Text() const { return text_; }
    // The values of the text's "?" parameters, in the order they appear in it.
    const DbParams& Params() const { return params_; }

  private:
    explicit SqlText(std::string text, DbParams params = {})
        : text_(std::move(text)), params_(std::move(params)) {}

    std::string text_;
    DbParams params_;
};

}  // namespace talver
