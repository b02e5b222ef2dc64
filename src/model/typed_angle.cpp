/*
 * Checks and reads D.MMSS angles typed into dialog fields; each failure is told to the user before
 * false comes back.
 */
#include "model/typed_angle.h"

#include <string>

#include "model/geometry.h"
#include "platform/message_box.h"
#include "platform/number_field.h"

bool CheckDmsAngle(double dmmss, std::string_view fieldName) {
    if (IsDmsAngle(dmmss)) return true;
    ShowMessage(std::string(fieldName) + "には度.分秒を分・秒とも59までで入力してください。", "",
                msg::kOk | msg::kIconWarning);
    return false;
}

bool ReadTypedDmsAngle(std::string_view text, std::string_view fieldName, double* dmmss) {
    double v = 0;
    // The short circuit keeps text that held no number from also getting CheckDmsAngle's warning.
    if (!ReadTypedNumber(text, fieldName, &v) || !CheckDmsAngle(v, fieldName)) return false;
    *dmmss = v;
    return true;
}
