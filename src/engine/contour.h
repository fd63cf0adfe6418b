// Contour lines of a 2-D field with numeric labels drawn in a small stroke
// font, and gaps left in the lines where the labels go.
//
// The field is nr x nc floats, the value at first index i and second index m
// at i + nr * m; a value of 1.0e30 or more is missing. Results are line
// segments (every two consecutive points) in the field's index coordinates
// (first, second).
#pragma once

struct talvor_context;

namespace talvor::engine {

// Contour lines at base + j * |interval| between lowlimit and highlimit (a
// negative interval dashes the negative levels) into three lists: 1 the
// lines outside the label boxes, 2 the lines inside them, 3 the strokes of
// the labels. Each list holds at most its limit of points; the counts are
// numbers of points. 1 on success; 0 with every count 0 when the interval is
// 0 or not finite, or when the label marks cannot be allocated.
int contour(talvor_context* ctx, const float* field, int nr, int nc, float interval,
            float lowlimit, float highlimit, float base, float first1[], float second1[],
            int limit1, int* count1, float first2[], float second2[], int limit2, int* count2,
            float first3[], float second3[], int limit3, int* count3);

// The digits of a label: the sign (1, or -1 for a negative value), its width
// in digit sizes, the integer part and the first three decimals.
int extract_digits(float value, float* width, double* integer, int* tenths, int* hundredths,
                   int* thousandths);

// The label of value centred in the box from (f0, s0) to (f1, s1): segments
// into first[] and second[]; the number of points written. The arrays must
// hold plotdigits_points(value) points.
int plotdigits(float value, float f0, float s0, float f1, float s1, float first[],
               float second[]);
// The number of points plotdigits writes for value.
int plotdigits_points(float value);

}  // namespace talvor::engine
