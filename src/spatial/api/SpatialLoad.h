/* Binding a program to the spatial library: calling KEL_Spa_Load makes the loader bring the library in, whose load
   registers its operator groups. */
#ifndef KEL_SPATIAL_API_SPATIALLOAD_H
#define KEL_SPATIAL_API_SPATIALLOAD_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

/* Does nothing by itself. */
KEL_EXPORT void KEL_Spa_Load(void);

/* A grid of cells on the caller's buffer: rows of cells one after the other; cell (row, col) is cells[row * nrCols +
   col]. */
typedef struct KEL_DistrictGridUI32 {
    int32_t nrRows;
    int32_t nrCols;
    const uint32_t* cells;
} KEL_DistrictGridUI32;
typedef struct KEL_DistrictGridUI8 {
    int32_t nrRows;
    int32_t nrCols;
    const uint8_t* cells;
} KEL_DistrictGridUI8;
/* Bool cells: cell i is bit (i + bitOffset) % 32 of word (i + bitOffset) / 32, bit 0 the least significant. The
   last word is not read. */
typedef struct KEL_DistrictGridBool {
    int32_t nrRows;
    int32_t nrCols;
    const uint32_t* words;
    int32_t bitOffset;
    uint32_t reserved;
} KEL_DistrictGridBool;
/* The selection: cell i is bit i % 32 of words[i / 32], without offset; nrBits is the number of bits there are. */
typedef struct KEL_DistrictSelection {
    uint32_t* words;
    uint32_t nrBits;
} KEL_DistrictSelection;
typedef struct KEL_DistrictPoint {
    int32_t row;
    int32_t col;
} KEL_DistrictPoint;
/* The bounding rectangle of a selected district, both corners inclusive. */
typedef struct KEL_DistrictRect {
    KEL_DistrictPoint lower;
    KEL_DistrictPoint upper;
} KEL_DistrictRect;

/* Sets the selection bits of the 4-connected district of equal values that holds the seed, and gives its bounding
   rectangle. Other bits stay as they were. A seed outside the grid, a selection of fewer bits than the grid has
   cells, a grid without cells or a null argument is an error, which reaches the host's translator as that of any
   exported function; `bounds` is then not written. */
KEL_EXPORT void MDL_DistrictUI32(const KEL_DistrictGridUI32* input, KEL_DistrictSelection selection,
                                 const KEL_DistrictPoint* seed, KEL_DistrictRect* bounds);
KEL_EXPORT void MDL_DistrictUI8(const KEL_DistrictGridUI8* input, KEL_DistrictSelection selection,
                                const KEL_DistrictPoint* seed, KEL_DistrictRect* bounds);
KEL_EXPORT void MDL_DistrictBool(const KEL_DistrictGridBool* input, KEL_DistrictSelection selection,
                                 const KEL_DistrictPoint* seed, KEL_DistrictRect* bounds);

/* Returns when status is 0; otherwise fails, as any exported function, with "IPP Library returned error status", the
   status text, the file and line, the transform library's name and version, processor type 0 and the function
   ("<unknown>" for null). */
KEL_EXPORT void KelIppCheckResult(int status, const char* function, const char* file, int line);

KEL_EXTERN_C_END

#endif
