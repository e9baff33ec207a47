/*
 * Hands the command line to vorran_main, whose result becomes the exit status.
 */
#include "control/driver.h"

int main(int argc, char **argv) {
    return vorran_main(argc, argv);
}
