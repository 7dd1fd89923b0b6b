/*
 * Runs the application object; the process always exits with 0.
 */
#include "OstrelaApp.h"

int main(int argc, char** argv)
{
    COstrelaApp theApp(argc, argv);
    theApp.InitInstance();
    return 0;
}
