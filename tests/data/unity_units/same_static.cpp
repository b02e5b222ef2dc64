/*
 * Defines its own static g_count and C, whose SQUARE(3) from keeps_names.cpp gives 9.
 */
namespace nostrel {
static int g_count = 1;
int C() { return SQUARE(3); }
}
