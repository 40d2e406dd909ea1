//===- components/DeclaredComponents.h - Component types named but not yet used -*- C++ -*-===//
// The host calls nothing on these; they carry no operations of their own yet, only their
// bases, so add-ons and the host agree on names and shapes.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GInterface.h"
#include "kiv/platform/KivApi.h"

// Declares a family of class types that add no operations and differ in name and bases. The
// interface classes are stamped out by a macro and hand an outer and an inner GBaseInterface on to
// GInterface; the drawable ones also derive from ScreenWriter, listed first. The two scene graph
// variants build on the plain scene graph, while the classes at the end derive straight from
// GBaseInterface.
class KIV_API ScreenWriter {
public:
    // Virtual, so deleting a drawable through a ScreenWriter pointer runs the derived destructor.
    virtual ~ScreenWriter() {}
};

// The bases come in as variadic arguments because a list such as "public ScreenWriter, public
// GInterface" holds a comma and would otherwise count as two arguments. The constructor
// initializes GInterface by name, so it must be a direct base in every list.
#define KIV_DECLARED_INTERFACE(Name, ...)                                                          \
    class KIV_API Name : __VA_ARGS__ {                                                             \
    public:                                                                                        \
        Name(GBaseInterface *outerOne, GBaseInterface *innerOne)                                   \
            : GInterface(outerOne, innerOne) {}                                                    \
    };

KIV_DECLARED_INTERFACE(gciInputDevice, public GInterface)
KIV_DECLARED_INTERFACE(gciFontManager, public GInterface)
KIV_DECLARED_INTERFACE(gciFont, public GInterface)
KIV_DECLARED_INTERFACE(gciSprite, public GInterface)
KIV_DECLARED_INTERFACE(gciSceneGraph, public GInterface)
KIV_DECLARED_INTERFACE(gciRasterMap, public ScreenWriter, public GInterface)
KIV_DECLARED_INTERFACE(gciBitmap, public ScreenWriter, public GInterface)
KIV_DECLARED_INTERFACE(gciRectangle, public ScreenWriter, public GInterface)
KIV_DECLARED_INTERFACE(gciCircle, public ScreenWriter, public GInterface)
KIV_DECLARED_INTERFACE(gciLine, public ScreenWriter, public GInterface)
KIV_DECLARED_INTERFACE(gciPoint, public ScreenWriter, public GInterface)
#undef KIV_DECLARED_INTERFACE

class KIV_API gciSceneGraph2d : public gciSceneGraph {
public:
    using gciSceneGraph::gciSceneGraph;
};
// Inheriting the constructor keeps the outer and inner pair as the way to build one.
class KIV_API gciSceneGraph3d : public gciSceneGraph {
public:
    using gciSceneGraph::gciSceneGraph;
};

// The counting inner objects of the component kinds.
class gciTimerInterface : public GBaseInterface {};
class gciInputInterface : public GBaseInterface {};
class gciScreenInterface : public GBaseInterface {};
class gciFontManagerInterface : public GBaseInterface {};
class gciFontInterface : public GBaseInterface {};
class gciSpriteInterface : public GBaseInterface {};
class gciRasterMapInterface : public GBaseInterface {};
class gciBitmapInterface : public GBaseInterface {};
class gciRectangleInterface : public GBaseInterface {};
class gciCircleInterface : public GBaseInterface {};
class gciLineInterface : public GBaseInterface {};
class gciPointInterface : public GBaseInterface {};
