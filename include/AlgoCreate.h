// The device definition's factory: builds the device algorithm object and
// answers its root interface, or null when it could not be built.  The
// device library defines it; the load module's frame only calls it.
#pragma once

class CXAlgorithm;

CXAlgorithm* AlgoCreate();
