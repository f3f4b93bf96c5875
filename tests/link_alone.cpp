// Built from every member of one area's archive and the areas below it only
// (dodada_link_alone in cmake/DodadaTests.cmake): that it links is the
// check; running it only shows that the archive's load-time constructors
// start and end in a process of their own.
int main()
{
    return 0;
}
