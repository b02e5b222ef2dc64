#pragma once
// Angles typed into dialogs as D.MMSS (45°30′20″ typed 45.3020).
#include <string_view>

// `dmmss` is an angle (IsDmsAngle); otherwise the user is told "<fieldName>には度.分秒を
// 分・秒とも59までで入力してください。" and false comes back.
bool CheckDmsAngle(double dmmss, std::string_view fieldName);

// A D.MMSS angle typed into the dialog field called `fieldName`: a text that holds no number
// is told as ReadTypedNumber tells it, a number that is no angle (30.75, minutes 75) as
// CheckDmsAngle does, and then false comes back, `dmmss` untouched, so the caller changes
// nothing.
bool ReadTypedDmsAngle(std::string_view text, std::string_view fieldName, double* dmmss);
