// The token rule of configuration text: blanks end a token, double quotes
// group blanks into it. The configuration readers build their NextToken on
// it (config/config_text.h); core classes that read their own statement
// (the echo-toss log) use it directly.
#ifndef ZAM_CORE_QUOTED_TOKEN_H_
#define ZAM_CORE_QUOTED_TOKEN_H_

#include <string>
#include <string_view>

namespace zam {

// Takes the next token of *pos. Leading blanks and tabs are skipped; the
// token runs up to a blank, tab, CR or LF outside double quotes; the
// quotes are dropped and a doubled quote inside quotes stands for one
// quote. *pos is left at the character that ended the token. Empty when no
// token is there or it is an empty one (""). *blanks_inside (when given)
// tells whether a blank or tab stood inside quotes.
std::string TakeQuotedToken(std::string_view* pos,
                            bool* blanks_inside = nullptr);

}  // namespace zam

#endif  // ZAM_CORE_QUOTED_TOKEN_H_
