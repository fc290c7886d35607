// A library with an export that a resources module would not have.
extern "C" __attribute__((visibility("default"))) int CorvaneNotAResourcesModule(void)
{
    return 42;
}
