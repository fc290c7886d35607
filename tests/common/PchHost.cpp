// Host of the test programs' shared precompiled headers
// (cmake/CorvanePch.cmake); never run.
int main()
{
    return 0;
}
