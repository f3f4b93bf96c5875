// Hosts the precompiled header the test programs share: compiled with the
// same options as a test program, never run.
int main()
{
    return 0;
}
