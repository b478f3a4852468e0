#pragma once

#include "image/DibImage.h"

// Angles in degrees. A quarter turn by 90 and the free rotation of a 1-bit image turn the picture
// counter-clockwise for positive angles; the free rotation of an 8-bit image and the three-shear
// rotation turn it clockwise.

// Rotates in place (whole page kept, 1-bit fill); quarter turns exchange the dots per inch. 0, or -1
// with the record unchanged.
int RotateDibImage(TDibImage* record, double angle);
int RotateDibImageTo(TDibImage* destination, const TDibImage* source, double angle, int fill);
// Exact turns of 1-bit and 8-bit grey images; -4 for other types.
int RotateDib90(TDibImage* destination, const TDibImage* source);
int RotateDibMinus90(TDibImage* destination, const TDibImage* source);
int RotateDib180(TDibImage* destination, const TDibImage* source);
// Free rotation into an image that holds the whole turned page.
int RotateDibFree1(TDibImage* destination, const TDibImage* source, double angle);
int RotateDibFree8(TDibImage* destination, const TDibImage* source, double angle, int fill);
// Three-shear rotation in place, same size; 0 when not enabled, else 1.
int ShearRotateDib(TDibImage* record, double angle, int enable);
// The display holder's rotation: exact (inverted around a whole-page rotation by 360 - angle) or by
// shearing.
int RotateDibHandle(TDibHandle handle, double angle, int exact);
