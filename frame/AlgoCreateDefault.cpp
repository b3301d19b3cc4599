// A load module without a device definition builds no algorithm; the
// device library's AlgoCreate takes the place of this one.
#include "AlgoCreate.h"

__attribute__((weak)) CXAlgorithm* AlgoCreate()
{
    return nullptr;
}
