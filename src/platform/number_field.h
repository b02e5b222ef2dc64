#pragma once
// Numbers read from files, the clipboard, the host channel and dialogs, taken only when the
// field holds a number and nothing else.
#include <cstdint>
#include <string>
#include <string_view>

// A decimal number read whole in the C locale: blanks (space, tab, CR, LF) around it, an
// optional sign, digits with an optional fraction and exponent. False, and `value`
// untouched, for anything else: an empty field, text before or after the number, "nan",
// "inf", hexadecimal, a value beyond the range of double (also one that would underflow).
bool ParseNumberField(std::string_view field, double* value);

// The same, except that a number below the smallest step of double ("1e-400", as a writer
// with wider numbers prints a value nought to any measure) reads as zero with its sign, as
// the C library and other programs read it. A number beyond the range stays refused.
bool ParseNumberFieldTinyAsZero(std::string_view field, double* value);

// As ParseNumberField, a unit allowed after the number, blanks between them ("12.75m",
// "12.75 m" for `unit` "m", in either case): what a drawing's text of an elevation holds.
bool ParseNumberFieldWithUnit(std::string_view field, std::string_view unit, double* value);

// A whole number written with digits only (optional sign, blanks around it), within
// [low, high]. False, and `value` untouched, otherwise.
bool ParseIntegerField(std::string_view field, int64_t low, int64_t high, int64_t* value);
// The same for int32 fields.
bool ParseIntegerField(std::string_view field, int32_t low, int32_t high, int32_t* value);

// What a field came to, for readers that tell a value out of range apart from no number.
enum class FieldRead {
    kValue,       // `value` set
    kNoNumber,    // the field holds no number, or more than one
    kOutOfRange,  // a number no value can take: see below; `value` untouched
};
// As ParseNumberField; kOutOfRange for a number written beyond the range of double or
// below its smallest step, and for an infinity or NaN spelled out ("inf", "-Infinity",
// "nan"), which a file can only have got from a value out of range.
FieldRead ReadNumberField(std::string_view field, double* value);
// As ParseIntegerField; kOutOfRange for a whole number outside [low, high], also one
// beyond int64.
FieldRead ReadIntegerField(std::string_view field, int64_t low, int64_t high, int64_t* value);

// `value` as printf's "%.*f" prints it with `decimals` (0 .. 20) decimals, read back: the
// value a report or file that prints it holds. A value that is no finite number comes
// back as it is.
double RoundedAsPrinted(double value, int32_t decimals);
// `value` to print with `decimals` decimals, a result that prints as zero taking no sign:
// cut and fill that balance within rounding show "0.0", never "-0.0".
double UnsignedWhenZero(double value, int32_t decimals);
// start + k step, as the decimals of a start and step typed in decimals (up to nine) give
// it: 0.3 - 3 x 0.1 is 0, not -5.6e-17, and 0.3 - 0.1 is 0.2, not 0.19999999999999998.
// A start or step of more decimals is taken as it is.
double SteppedDecimal(double start, double step, int64_t k);

// What a field shows of a value typed into it: printed "%*.*f" with `width` and `decimals`
// when that reads back as `value` in at most `longest` characters, otherwise the shortest
// text that does ("1e+308", "0.0004"), so that leaving the field again keeps the value.
std::string FieldTextReadingBack(double value, int32_t width, int32_t decimals, size_t longest);

// A number typed into the dialog field called `fieldName`. When the text holds none, the
// user is told "<fieldName>には数値を入力してください。" and false comes back, `value`
// untouched, so the caller changes nothing.
bool ReadTypedNumber(std::string_view text, std::string_view fieldName, double* value);
// The same for a whole number; one beyond the int32 range is held at its end, as the fields
// that take it clamp anyway.
bool ReadTypedInteger(std::string_view text, std::string_view fieldName, int32_t* value);
