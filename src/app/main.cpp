// Entry point of the program. The start-up sequence is not wired in yet: the program only proves
// that it links against every library it needs.
int main()
{
    return 0;
}
