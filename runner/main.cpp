// The runner's process entry: everything lives in the modules.
int Runner_Main(int argc, char** argv);

int main(int argc, char** argv)
{
    return Runner_Main(argc, argv);
}
