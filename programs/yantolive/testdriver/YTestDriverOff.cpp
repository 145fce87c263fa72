/*
 * The build without the test driver: the same entry point, doing nothing.
 */
#include "YTestDriver.h"

void yantoStartTestDriver()
{
}
