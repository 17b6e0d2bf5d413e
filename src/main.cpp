/*
 * Hands the whole process to vd::run, which never returns here.
 */
#include "src/lib.hpp"

int main() {
    vd::run();
}
