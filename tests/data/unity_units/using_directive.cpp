/*
 * Brings std into file scope and defines D returning 0; the unity units include it before or after
 * keeps_names.cpp.
 */
using namespace std;
int D() { return 0; }
