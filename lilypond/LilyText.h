#pragma once
// What may be written into a LilyPond file. LilyPond runs Scheme (shell
// commands included) wherever a `#` or `$` starts an expression, and has no
// safe mode, so a text that comes from a document is only ever written as a
// LilyPond string literal made here; every other word the writers emit comes
// from a fixed list.

#include <string>
#include <string_view>

class LilyText {
public:
    // A complete string literal, quotes included: backslashes and quotes
    // escaped, line ends and tabs as \n and \t, other control characters as
    // blanks, and bytes that are not UTF-8 as U+FFFD, so that LilyPond reads
    // back exactly the characters given and nothing else.
    static std::string quoted(std::string_view text);

    // The paper size as LilyPond names it, when it is one of LilyPond's;
    // "a4" for anything else.
    static std::string paperSize(std::string_view name);
    static bool isPaperSize(std::string_view name);
};
