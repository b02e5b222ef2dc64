/*
 * Declares an int Scale and defines B, which also reads g_name from keeps_names.cpp when both are
 * in one unit.
 */
namespace nostrel {
int Scale(int v);
double B(double v) { return Scale(static_cast<int>(v)) + g_name[0]; }
}
