/*
 * Spells money amounts as Arabic text. An amount in minor units is split by its currency's
 * decimals into a whole part and a fraction, each part is put into words, and the result is
 * wrapped in a fixed opening and closing phrase. Numbers are read in groups of three digits, from
 * the highest group down, and each group takes the scale word that fits its count. The lookup
 * tables are constant and nothing is stored between calls.
 */
#include "ledger/words.h"

#include <array>
#include <string_view>
#include <vector>

namespace kestrim::server::ledger {

namespace {

struct Currency {
  std::string_view code, name;
  int decimals;
  std::string_view fraction;  // empty: the fraction is written in digits
};

// The size must match the rows: too few would leave entries with an empty code, which an empty
// currency string would then match.
constexpr std::array<Currency, 26> kCurrencies = {{
    {"JOD", "دينار أردني", 3, "فلس"},      {"ILS", "شيكل", 2, ""},
    {"SAR", "ريال سعودي", 2, "هللة"},      {"AED", "درهم إماراتي", 2, "فلس"},
    {"KWD", "دينار كويتي", 3, "فلس"},      {"BHD", "دينار بحريني", 3, "فلس"},
    {"OMR", "ريال عماني", 3, "بيسة"},      {"QAR", "ريال قطري", 2, "درهم"},
    {"EGP", "جنيه مصري", 2, "قرش"},        {"IQD", "دينار عراقي", 0, "فلس"},
    {"LBP", "ليرة لبنانية", 0, "قرش"},     {"SYP", "ليرة سورية", 0, "قرش"},
    {"TND", "دينار تونسي", 3, "مليم"},     {"MAD", "درهم مغربي", 2, "سنتيم"},
    {"LYD", "دينار ليبي", 3, "درهم"},      {"SDG", "جنيه سوداني", 2, ""},
    {"USD", "دولار أمريكي", 2, "سنت"},     {"EUR", "يورو", 2, "سنت"},
    {"GBP", "جنيه إسترليني", 2, ""},       {"CHF", "فرنك سويسري", 2, ""},
    {"CAD", "دولار كندي", 2, ""},          {"AUD", "دولار أسترالي", 2, ""},
    {"JPY", "ين ياباني", 0, ""},           {"CNY", "يوان صيني", 2, ""},
    {"TRY", "ليرة تركية", 2, ""},          {"INR", "روبية هندية", 2, ""},
}};

constexpr std::array<std::string_view, 10> kUnits = {"",     "واحد", "اثنان", "ثلاثة",  "أربعة",
                                                     "خمسة", "ستة",  "سبعة",  "ثمانية", "تسعة"};
constexpr std::array<std::string_view, 10> kTens = {"",      "",      "عشرون", "ثلاثون", "أربعون",
                                                    "خمسون", "ستون", "سبعون", "ثمانون", "تسعون"};
constexpr std::array<std::string_view, 10> kTeens = {"عشرة",     "أحد عشر",   "اثنا عشر",  "ثلاثة عشر", "أربعة عشر",
                                                     "خمسة عشر", "ستة عشر",   "سبعة عشر",  "ثمانية عشر", "تسعة عشر"};
constexpr std::array<std::string_view, 10> kHundreds = {"",       "مئة",    "مئتان",  "ثلاثمئة", "أربعمئة",
                                                        "خمسمئة", "ستمئة", "سبعمئة", "ثمانمئة", "تسعمئة"};
// Forms of a scale word by count: `one` also serves counts ending in 11 to 99 or in 00 to 02
// (beyond 1 and 2 themselves), `many` those ending in 03 to 10.
struct Scale {
  std::string_view one, two, many;
};
// Thousands, millions, billions, trillions.
constexpr std::array<Scale, 4> kScales = {{{"ألف", "ألفان", "آلاف"},
                                           {"مليون", "مليونان", "ملايين"},
                                           {"مليار", "ملياران", "مليارات"},
                                           {"تريليون", "تريليونان", "تريليونات"}}};

// Words for 0 to 999; 0 gives an empty string, so callers skip or handle it. Units come before
// tens: 125 is h = 1, r = 25, giving "مئة وخمسة وعشرون".
std::string group_words(int g) {
  std::string out;
  const int h = g / 100, r = g % 100;
  if (h) out = kHundreds[h];
  std::string rest;
  if (r >= 20) {
    rest = kUnits[r % 10].empty() ? std::string(kTens[r / 10])
                                  : std::string(kUnits[r % 10]) + " و" + std::string(kTens[r / 10]);
  } else if (r >= 10) {
    rest = kTeens[r - 10];
  } else if (r > 0) {
    rest = kUnits[r];
  }
  if (!out.empty() && !rest.empty()) return out + " و" + rest;
  return out.empty() ? rest : out;
}

// Exact, case-sensitive match; null for an unknown code, which callers must handle. The pointer
// refers to the constant table, so it stays valid.
const Currency* find_currency(const std::string& code) {
  for (const auto& c : kCurrencies)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace

std::string number_in_words(std::int64_t n) {
  if (n <= 0) return "صفر";
  // Past the trillions there is no larger scale word: count the trillions
  // ("ألف تريليون") rather than reuse a smaller unit.
  constexpr std::int64_t kTrillion = 1'000'000'000'000;
  // The count of trillions from an int64 stays below ten million, so the recursive calls take the
  // ordinary path below.
  if (n >= 1000 * kTrillion) {
    const std::int64_t hi = n / kTrillion, lo = n % kTrillion, last2 = hi % 100;
    const Scale& t = kScales.back();
    std::string out = hi == 1 ? std::string(t.one) : hi == 2 ? std::string(t.two)
                    : number_in_words(hi) + " " + std::string(last2 >= 3 && last2 <= 10 ? t.many : t.one);
    return lo ? out + " و" + number_in_words(lo) : out;
  }
  std::vector<int> groups;
  // Lowest group first: 2500 becomes {500, 2}, read backwards as "ألفان وخمسمئة".
  for (std::int64_t v = n; v > 0; v /= 1000) groups.push_back(static_cast<int>(v % 1000));
  std::string out;
  for (std::size_t i = groups.size(); i-- > 0;) {
    const int g = groups[i];
    if (g == 0) continue;
    std::string part;
    if (i == 0) {
      part = group_words(g);
    } else {
      const Scale& s = kScales[std::min<std::size_t>(i - 1, kScales.size() - 1)];
      const int last2 = g % 100;
      // One and two are carried by the scale word itself, without a numeral.
      if (g == 1) part = s.one;
      else if (g == 2) part = s.two;
      else part = (g == 200 ? std::string("مئتا") : group_words(g)) + " " +
                  std::string(last2 >= 3 && last2 <= 10 ? s.many : s.one);
    }
    out += out.empty() ? part : " و" + part;
  }
  return out;
}

// An unknown currency counts as three decimals, the same fallback amount_in_words uses; keep the
// two equal.
int currency_decimals(const std::string& currency) {
  const Currency* c = find_currency(currency);
  return c ? c->decimals : 3;
}

std::string amount_in_words(std::int64_t minor, const std::string& currency) {
  const Currency* c = find_currency(currency);
  const std::string name = c ? std::string(c->name) : currency;
  const int decimals = c ? c->decimals : 3;
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // The sign is dropped, so -1500 and 1500 read alike.
  if (minor < 0) minor = -minor;
  const std::int64_t whole = minor / scale, fraction = minor % scale;
  std::vector<std::string> parts;
  // A zero whole part is left out when there is a fraction: 500 JOD gives only "خمسمئة فلس", while
  // 0 still gives "صفر دينار أردني".
  if (whole > 0 || fraction == 0) parts.push_back(number_in_words(whole) + " " + name);
  if (fraction > 0) {
    // Without a fraction name, digits over the scale are used: 1250 ILS ends in "50/100 شيكل".
    if (c && !c->fraction.empty())
      parts.push_back(number_in_words(fraction) + " " + std::string(c->fraction));
    else
      parts.push_back(std::to_string(fraction) + "/" + std::to_string(scale) + " " + name);
  }
  std::string out = "فقط ";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " و" : "") + parts[i];
  return out + " لا غير";
}

}  // namespace kestrim::server::ledger
