#include "keeps_names.cpp"
#include "same_static.cpp"
