
namespace nostrel {
namespace {
double Scale(double v) { return v * 2; }
enum Side { kLeft, kRight };
}  // namespace
static int g_count = 0;
const double kTolerance = 1e-9;
const char* g_name = "a";  // external: a pointer to const
#define SQUARE(x) ((x) * (x))
double A(double v) { return SQUARE(Scale(v)) + kLeft; }
}  // namespace nostrel
