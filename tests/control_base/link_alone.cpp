// Built from every member of the control_base archive and the areas below
// it only (tests/control_base/CMakeLists.txt): that it links is the check;
// running it only shows that the archive's load-time constructors (the
// statistics sink's empty table) start and end in a process of their own.
int main()
{
    return 0;
}
