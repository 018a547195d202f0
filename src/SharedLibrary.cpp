// liboq.so is oq_core linked into a shared object; the linker's version script keeps
// the functions of include/liboq.h as its only exported symbols.
