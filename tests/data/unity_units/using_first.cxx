#include "using_directive.cpp"
#include "keeps_names.cpp"
