#include "keeps_names.cpp"
#include "reads_name.cpp"
