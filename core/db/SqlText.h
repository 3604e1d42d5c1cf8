#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace talver {

class SqlArg;

// A statement text assembled from a template literal of the program and SqlArg values (names,
// quoted enumeration names, integers, other SqlTexts). Nothing else can make one, so no text
// from outside is ever spliced into a statement: such text is bound as a parameter instead.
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
    operator std::string_view() const { return text_; }

  private:
    explicit SqlText(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace talver
