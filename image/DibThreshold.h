#pragma once

#include <cstdint>
#include <memory>

#include "image/DibImage.h"

class IThresholdAsker;

// Grey conversion: `destination` (an empty record) becomes an 8-bit grey image with the source's
// dots per inch. 0 or the creation code.
int ConvertRgb24ToGrey(TDibImage* destination, const TDibImage* source);
int ConvertRgb32ToGrey(TDibImage* destination, const TDibImage* source);
int Convert16ToGrey(TDibImage* destination, const TDibImage* source);
// A grey record made from a 24-bit one; the source is deleted in every case.
std::unique_ptr<TDibImage> ConvertDibToGrey(std::unique_ptr<TDibImage> record);

// The black/white threshold of an 8-bit image, 20 to 254.
int ComputeAutoThreshold(const TDibImage* record);
// A 1-bit image in which a pixel is 1 (black) when the source byte is below the threshold.
int BinarizeDib(TDibImage* destination, const TDibImage* source, int threshold);
// Converts a record to 1 bit in place; -1 for types 3 and 4 and failed steps (record unchanged).
int MakeDibBilevel(TDibImage* record, int threshold);
int ConvertDibToBilevel(TDibHandle handle, int threshold);
// Divides an 8-bit grey image by the brightness of its paper around each pixel when that brightness
// changes across the page (a photo's uneven light), so that paper comes out white everywhere and ink
// keeps its share of the light; an evenly lit image is left as it is. 1 when it changed the image.
int EvenDibLight(TDibImage* record);
// Makes a grey or colour page 1-bit in place: its light evened, then thresholded at its automatic
// threshold; with an asker, at the threshold the asker answers for the automatic one, the light left
// as it is. A 1-bit page is left as it is. 0, or -1 for types 3 and 4 and failed steps.
int ThresholdPage(TDibImage* page, IThresholdAsker* askThreshold = nullptr);
// ThresholdPage on the handle's page, whose bits are then normalised (NormalizeBilevelDib); a 1-bit
// page is left unchanged. -1 for a NULL handle, for types 3 and 4 and failed steps.
int ConvertPageToBilevel(TDibHandle handle);
// Makes the majority of a 1-bit image's bits 1 (paper) with entry 0 black and entry 1 white; with a
// reference, copies the reference's first two colour entries instead.
void NormalizeBilevelDib(TDibHandle handle, TDibHandle reference);
double GetSetBitFraction(const TDibImage* record);

// Complements a 1-bit image (every byte, padding included) or an 8-bit grey one; 0.
int InvertDibImage(TDibImage* record);

// Rectangles; y counts from the top.
std::unique_ptr<TDibImage> CopyDibRect(const TDibImage* record, int32_t x, int32_t y, int32_t width, int32_t height);
int ExtractDibRect(TDibImage* destination, const TDibImage* source, int32_t x, int32_t y, int32_t width,
                   int32_t height);
int FillDibRect(TDibImage* record, int32_t x, int32_t y, int32_t width, int32_t height, int set);
int IsDibUniform(const TDibImage* record);

// Reduction of a 1-bit image to grey: each output pixel is 255 less the share of 1 bits it covers.
int ReduceDibToGrey(TDibImage* destination, const TDibImage* source, int32_t newWidth, int32_t newHeight);
int ReduceDibHalf(TDibImage* destination, const TDibImage* source);
std::unique_ptr<TDibImage> ScaleDibBilevel(const TDibImage* source, int32_t newWidth, int32_t newHeight,
                                           int threshold);
