#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

#include "platform/number_field.h"
#include "../support/bad_number_fields.h"

namespace {

// What the C library makes of a field the grammar allows: its number, unless it overflows or
// underflows to zero (a range error with a subnormal result still gives the number written).
bool CLibraryTakes(const std::string& s, const std::regex& grammar, double* oracle) {
    if (!std::regex_match(s, grammar)) return false;
    errno = 0;
    char* end = nullptr;
    *oracle = std::strtod(s.c_str(), &end);
    return std::isfinite(*oracle) && !(errno == ERANGE && *oracle == 0);
}

// The same, a number that underflows taken as the C library reads it (0 with its sign).
bool CLibraryTakesTiny(const std::string& s, const std::regex& grammar, double* oracle) {
    if (!std::regex_match(s, grammar)) return false;
    char* end = nullptr;
    *oracle = std::strtod(s.c_str(), &end);
    return std::isfinite(*oracle);
}

TEST(NumberField, TakesOnlyAWholeFiniteDecimalNumber) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"12.5", true, 12.5},   {" -0.25 ", true, -0.25}, {"+3", true, 3},      {"1e3", true, 1000},
        {"1.E-2", true, 0.01},  {".5", true, 0.5},        {"7.\r", true, 7},    {"\t-1e308", true, -1e308},
        {"1e-400", false, 0},   {"1 2", false, 0},        {"e5", false, 0},     {"-", false, 0},
        {"+", false, 0},        {"1e", false, 0},         {"1e+", false, 0},    {"１２", false, 0},
    };
    for (const Case& c : cases) {
        double v = -77;
        EXPECT_EQ(ParseNumberField(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -77) << c.text;
    }
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        double v = -77;
        EXPECT_FALSE(ParseNumberField(bad, &v)) << bad;
        EXPECT_EQ(v, -77) << bad;
    }
}

TEST(NumberField, WholeNumbersInTheirRange) {
    int32_t v = -7;
    EXPECT_TRUE(ParseIntegerField(" 12 ", 0, 100, &v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(ParseIntegerField("+100", 0, 100, &v));
    EXPECT_EQ(v, 100);
    for (const char* bad : {"101", "-1", "1.0", "1e1", "2147483648", "12a", "0x1", "", "nan", "1O2", "--1", "+-1"}) {
        v = -7;
        EXPECT_FALSE(ParseIntegerField(bad, 0, 100, &v)) << bad;
        EXPECT_EQ(v, -7) << bad;
    }
    int64_t w = 0;
    EXPECT_TRUE(ParseIntegerField("-9000000000", INT64_MIN, INT64_MAX, &w));
    EXPECT_EQ(w, -9000000000LL);
    EXPECT_FALSE(ParseIntegerField("99999999999999999999", INT64_MIN, INT64_MAX, &w));
}

// Random fields from an alphabet of number pieces and letters, checked against the C
// library: a field is a number when it matches the decimal grammar and strtod reads all of
// it to a finite value that did not underflow to 0.
TEST(NumberField, RandomFieldsAgreeWithTheCLibrary) {
    std::setlocale(LC_NUMERIC, "C");
    const std::regex grammar(R"(^[ \t\r\n]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\r\n]*$)");
    const std::string alphabet = "0123456789012345678901234.eE+- \tinfaOxX9";
    std::mt19937 random(59);
    const int32_t count = testsupport::RandomCaseCount(20000);
    int32_t numbers = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string s;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) s += alphabet[random() % alphabet.size()];
        if (random() % 8 == 0) s = (random() % 2 ? "1e" : "-9.5e") + std::to_string(random() % 700);
        double oracle = 0;
        const bool expected = CLibraryTakes(s, grammar, &oracle);
        double v = 0;
        ASSERT_EQ(ParseNumberField(s, &v), expected) << "[" << s << "]";
        if (expected) {
            ASSERT_EQ(v, oracle) << s;
            ++numbers;
        }
    }
    EXPECT_GT(numbers, count / 20);
    std::printf("number fields: %d random fields checked, %d numbers\n", count, numbers);
}

// Numbers built from the pieces survey files and damaged files are made of, the edges on
// purpose: signs single and doubled, leading zeros, 14 to 20 digits around the point where
// a plain decimal stops being exact, exponents near the ends of double, blanks of every
// kind around, and a stray full-width or Arabic-Indic digit, NUL, comma or letter.
// Checked against the grammar and the C library's strtod as above.
TEST(NumberField, EdgeFieldsAgreeWithTheCLibrary) {
    std::setlocale(LC_NUMERIC, "C");
    const std::regex grammar(R"(^[ \t\r\n]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\r\n]*$)");
    const char* const signs[] = {"", "", "-", "+", "+-", "--", "-+"};
    const char* const blanks[] = {"", "", " ", "   ", "\t", " \t", "\r", "\n"};
    const char* const exponents[] = {"e308", "e309", "e-307", "e-308", "e-324", "e-325", "E+15", "e0", "e", "e+",
                                     "e-400", "E-99999999999999999999", "e99999999999999999999"};
    const std::string strays[] = {"\xef\xbc\x91", "\xd9\xa1", std::string(1, '\0'), ",", "x", ".", " "};
    std::mt19937 random(1061);
    auto digits = [&](int n) { return testsupport::RandomDigits(random, n); };
    const int32_t count = testsupport::RandomCaseCount(20000);
    int32_t numbers = 0, plain = 0, tinies = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string body = std::string(random() % 3 == 0 ? random() % 4 : 0, '0');
        const int whole = static_cast<int>(random() % 21);  // 0 .. 20 digits before the point
        body += digits(whole);
        if (random() % 2) body += "." + digits(static_cast<int>(random() % (18 - std::min(whole, 16))));
        if (random() % 5 == 0) body += exponents[random() % std::size(exponents)];
        std::string s = std::string(blanks[random() % std::size(blanks)]) + signs[random() % std::size(signs)] +
                        body + blanks[random() % std::size(blanks)];
        if (random() % 6 == 0) s.insert(random() % (s.size() + 1), strays[random() % std::size(strays)]);
        double oracle = 0;
        const bool expected = CLibraryTakes(s, grammar, &oracle);
        double v = -77;
        ASSERT_EQ(ParseNumberField(s, &v), expected) << "[" << s << "]";
        ASSERT_EQ(v, expected ? oracle : -77) << "[" << s << "]";
        const bool tiny = CLibraryTakesTiny(s, grammar, &oracle);
        double t = -77;
        ASSERT_EQ(ParseNumberFieldTinyAsZero(s, &t), tiny) << "[" << s << "]";
        ASSERT_EQ(t, tiny ? oracle : -77) << "[" << s << "]";
        ASSERT_EQ(std::signbit(t), std::signbit(tiny ? oracle : -77)) << "[" << s << "]";
        tinies += tiny && !expected;
        if (expected) {
            ASSERT_EQ(std::signbit(v), std::signbit(oracle)) << "[" << s << "]";
            ++numbers;
            plain += s.find_first_of("eE") == std::string::npos && whole <= 15;
        }
    }
    EXPECT_GT(plain, count / 10);
    EXPECT_GT(tinies, count / 200);
    std::printf("number fields: %d edge fields checked, %d numbers, %d plain, %d below the smallest step\n", count,
                numbers, plain, tinies);
}

// A number out of range is told apart from no number: readers refuse the first with their
// range message. Values are left untouched by both.
TEST(NumberField, OutOfRangeIsToldApartFromNoNumber) {
    struct Case {
        const char* text;
        FieldRead read;
    } const numbers[] = {
        {"12.5", FieldRead::kValue},       {" -1e308 ", FieldRead::kValue},    {"1e400", FieldRead::kOutOfRange},
        {"-1e999", FieldRead::kOutOfRange}, {"1e-400", FieldRead::kOutOfRange}, {"inf", FieldRead::kOutOfRange},
        {"-Infinity", FieldRead::kOutOfRange}, {"nan", FieldRead::kOutOfRange}, {"+inf", FieldRead::kOutOfRange},
        {"infx", FieldRead::kNoNumber},    {"1e400x", FieldRead::kNoNumber},   {"12abc", FieldRead::kNoNumber},
        {"", FieldRead::kNoNumber},        {"+-inf", FieldRead::kNoNumber},    {"1e", FieldRead::kNoNumber},
        {"0x10", FieldRead::kNoNumber},
    };
    for (const Case& c : numbers) {
        double v = -77;
        EXPECT_EQ(ReadNumberField(c.text, &v), c.read) << c.text;
        if (c.read != FieldRead::kValue) {
            EXPECT_EQ(v, -77) << c.text;
        }
    }
    const Case integers[] = {
        {"100", FieldRead::kValue},        {"+0", FieldRead::kValue},          {"101", FieldRead::kOutOfRange},
        {"-1", FieldRead::kOutOfRange},    {"99999999999999999999", FieldRead::kOutOfRange},
        {"-99999999999999999999", FieldRead::kOutOfRange}, {"12a", FieldRead::kNoNumber},
        {"1.0", FieldRead::kNoNumber},     {"", FieldRead::kNoNumber},         {"+-1", FieldRead::kNoNumber},
    };
    for (const Case& c : integers) {
        int64_t v = -77;
        EXPECT_EQ(ReadIntegerField(c.text, 0, 100, &v), c.read) << c.text;
        if (c.read != FieldRead::kValue) {
            EXPECT_EQ(v, -77) << c.text;
        }
    }
}

}  // namespace
