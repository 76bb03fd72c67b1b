/* Common declarations of the exported plain functions of every library; a C compiler accepts them. */
#ifndef KEL_API_BASE_H
#define KEL_API_BASE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
#define KEL_EXTERN_C_BEGIN extern "C" {
#define KEL_EXTERN_C_END }
#else
#define KEL_EXTERN_C_BEGIN
#define KEL_EXTERN_C_END
#endif

#define KEL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
namespace kel {
struct IString;
}
typedef kel::IString KEL_IString;
#else
typedef struct KEL_IString KEL_IString;
#endif

#endif
