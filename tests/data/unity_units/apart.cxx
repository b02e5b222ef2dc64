#include "keeps_names.cpp"
#include "using_directive.cpp"
