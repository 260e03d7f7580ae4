// The whole of a program's core, linked with nothing but what the core
// itself links (cmake/ProgramCore.cmake): it only has to link.
int main() { return 0; }
