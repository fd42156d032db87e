#include "platform/text_case.hpp"

#include "platform/native_os.hpp"
#include "text/utf8.hpp"

#ifdef _WIN32
#include <vector>
#else
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

namespace orvexa::platform {

#ifdef _WIN32

namespace {

std::wstring widen(std::string_view utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view w) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool is_letter(wchar_t c) { return ::IsCharAlphaW(c) != 0; }

// The characters the sigma rule looks through (the common ones of Unicode's case-ignorable set).
bool is_case_ignorable(wchar_t c) {
  return c == L'.' || c == L':' || c == L'\'' || c == L'\u00B7' || c == L'\u2018' || c == L'\u2019' ||
         (c >= L'\u0300' && c <= L'\u036F');
}

// Whether the capital sigma at `i` ends a word: a letter before it, none after it, looking
// through case-ignorable characters both ways.
bool ends_word(std::wstring_view s, std::size_t i) {
  std::size_t before = i;
  while (before > 0 && is_case_ignorable(s[before - 1])) --before;
  if (before == 0 || !is_letter(s[before - 1])) return false;
  std::size_t after = i + 1;
  while (after < s.size() && is_case_ignorable(s[after])) ++after;
  return after == s.size() || !is_letter(s[after]);
}

// Capital I with dot above is the one letter whose full lower case is two code points
// ("i" and a combining dot); the system maps it to itself or to a plain "i".
std::wstring expand_dotted_capital_i(std::wstring s) {
  for (std::size_t i = s.find(L'\u0130'); i != std::wstring::npos; i = s.find(L'\u0130', i + 2))
    s.replace(i, 1, L"i\u0307");
  return s;
}

}  // namespace

std::string lower_case(std::string_view utf8) {
  const std::wstring in = expand_dotted_capital_i(widen(text::to_lossy(utf8)));
  if (in.empty()) return {};
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), static_cast<int>(in.size()),
                                nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return text::to_lossy(utf8);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), static_cast<int>(in.size()), out.data(), n,
                  nullptr, nullptr, 0);
  // The system maps capital sigma to σ everywhere; at the end of a word it is ς.
  if (out.size() == in.size()) {
    for (std::size_t i = 0; i < in.size(); ++i)
      if (in[i] == L'\u03A3' && ends_word(in, i)) out[i] = L'\u03C2';
  }
  return narrow(out);
}

#else

std::string lower_case(std::string_view utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

#endif

}  // namespace orvexa::platform
