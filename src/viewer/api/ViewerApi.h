/* Views of the viewer library for the desktop client: creating, driving, drawing and destroying map and table
   views, and the questions which views suit an item.

   A view is an opaque handle from VWR_DataView_Create, valid until VWR_DataView_Destroy. Once the configuration of
   its context item is closed, the view draws nothing more and every function but VWR_DataView_Destroy refuses it
   ("the configuration of the view was closed"); destroy it as before. The host's widget hands
   each of its events to VWR_DataView_DispatchMessage with the code KEL_VWR_MSG_EVENT and the QEvent* as first
   parameter; the codes KEL_VWR_MSG_COMMAND and KEL_VWR_MSG_COMMAND_STATE take a command number. After a failure
   each function answers the value named at it. */
#ifndef KEL_VIEWER_API_VIEWERAPI_H
#define KEL_VIEWER_API_VIEWERAPI_H

#include "core/api/ApiBase.h"
#include "tree/api/DataItems.h"
#include "tree/api/Tree.h"

#ifdef __cplusplus
namespace kel {
class DataView;
}
typedef kel::DataView KEL_DataView;
#else
typedef struct KEL_DataView KEL_DataView;
#endif

KEL_EXTERN_C_BEGIN

/* Message codes of VWR_DataView_DispatchMessage. */
#define KEL_VWR_MSG_EVENT 0x0400u
#define KEL_VWR_MSG_COMMAND 0x0111u
#define KEL_VWR_MSG_COMMAND_STATE 0x8000u

/* The view styles of VWR_DataView_Create and the bits of VWR_GetViewStyleFlags (bit = 1 << style). */
#define KEL_VWR_STYLE_MAP 0u
#define KEL_VWR_STYLE_TABLE 1u
/* The default style of a calculated item without a view of its own, and of a container without a table; neither
   makes a view. */
#define KEL_VWR_STYLE_CALCULATED 2u
#define KEL_VWR_STYLE_CLASSIFICATION 3u
#define KEL_VWR_STYLE_PALETTE 4u
#define KEL_VWR_STYLE_CONTAINER 6u
#define KEL_VWR_STYLE_CONTAINER_TABLE 7u
/* Shown by the host itself: the viewer makes no view of it. */
#define KEL_VWR_STYLE_HISTOGRAM 8u
/* The bits of VWR_GetDefaultViewStyle's answer that name the style. */
#define KEL_VWR_STYLE_MASK 0x7Fu
/* Schemas of items: suppliers (9 brings the items up to date while shown, 12 does not), sub-items (10 brings
   the trees up to date, 11 does not), and the expression (13, shows nothing). */
#define KEL_VWR_STYLE_SCHEMA_SUPPLIERS_UPDATED 9u
#define KEL_VWR_STYLE_SCHEMA_TREE_UPDATED 10u
#define KEL_VWR_STYLE_SCHEMA_TREE 11u
#define KEL_VWR_STYLE_SCHEMA_SUPPLIERS 12u
#define KEL_VWR_STYLE_SCHEMA_EXPRESSION 13u

/* The tool commands of KEL_VWR_MSG_COMMAND and KEL_VWR_MSG_COMMAND_STATE. */
#define KEL_VWR_CMD_ZOOM_ALL_LAYERS 0u
#define KEL_VWR_CMD_ZOOM_ACTIVE_LAYER 1u
#define KEL_VWR_CMD_ZOOM_SELECTED 2u
#define KEL_VWR_CMD_ZOOM_IN 5u
#define KEL_VWR_CMD_ZOOM_OUT 6u
#define KEL_VWR_CMD_PAN 7u
#define KEL_VWR_CMD_NO_TOOL 8u
#define KEL_VWR_CMD_INFO 9u
#define KEL_VWR_CMD_SELECT_OBJECT 10u
#define KEL_VWR_CMD_SELECT_RECT 11u
#define KEL_VWR_CMD_SELECT_CIRCLE 12u
#define KEL_VWR_CMD_SELECT_POLYGON 13u
#define KEL_VWR_CMD_SELECT_DISTRICT 14u
#define KEL_VWR_CMD_SELECT_ALL 15u
#define KEL_VWR_CMD_SELECT_NONE 16u
#define KEL_VWR_CMD_SELECT_ROWS 17u
#define KEL_VWR_CMD_COPY_VIEW 18u
#define KEL_VWR_CMD_COPY_LEGEND 19u
#define KEL_VWR_CMD_EXPORT 20u
#define KEL_VWR_CMD_CUT_CELLS 21u
#define KEL_VWR_CMD_COPY_CELLS 22u
#define KEL_VWR_CMD_PASTE_CELLS_IN_PLACE 23u
#define KEL_VWR_CMD_PASTE_CELLS 24u
#define KEL_VWR_CMD_DELETE_CELLS 25u
#define KEL_VWR_CMD_LAYOUT_MAP_ONLY 26u
#define KEL_VWR_CMD_LAYOUT_WITH_LEGEND 27u
#define KEL_VWR_CMD_LAYOUT_WITH_OVERVIEW 28u
#define KEL_VWR_CMD_LEGEND_ALL 29u
#define KEL_VWR_CMD_LEGEND_ACTIVE_ONLY 30u
#define KEL_VWR_CMD_LEGEND_NONE 31u
#define KEL_VWR_CMD_NEEDLE_ON 32u
#define KEL_VWR_CMD_NEEDLE_OFF 33u
#define KEL_VWR_CMD_SCALE_BAR_ON 34u
#define KEL_VWR_CMD_SCALE_BAR_OFF 35u
#define KEL_VWR_CMD_SHOW_SELECTED_ONLY_ON 36u
#define KEL_VWR_CMD_SHOW_SELECTED_ONLY_OFF 37u
/* The low bits that a command number keeps. */
#define KEL_VWR_CMD_MASK 0x7Fu

/* The answers of KEL_VWR_MSG_COMMAND_STATE: how the host shows the command's button. */
#define KEL_VWR_STATE_ENABLED 0u
#define KEL_VWR_STATE_DISABLED 1u
#define KEL_VWR_STATE_HIDDEN 2u
#define KEL_VWR_STATE_DOWN 3u
#define KEL_VWR_STATE_UP 4u

/* What a view made inside the viewer (a palette editor) asks of the host with the state-change code 23, the
   request standing in for the item: a window for the view, of the client size when hasSize is set. The host puts
   the window (a QWidget*) into window and passes the window's events to the view from then on. */
typedef struct KEL_ViewRequest {
    uint32_t style;
    KEL_DataView* view;
    KEL_TreeItem* context;
    const char* caption;
    int32_t hasSize;
    int32_t width;
    int32_t height;
    void* window;
} KEL_ViewRequest;

typedef void (*KEL_StatusTextFunc)(KEL_ClientHandle client, int32_t kind, const char* text);
typedef void (*KEL_CreateViewActionFunc)(const KEL_TreeItem* item, const char* action, int32_t a, int32_t b, int32_t c,
                                         int32_t d, int32_t e);

/* Binds a program to the viewer and the libraries below it; does nothing else. */
KEL_EXPORT void KEL_Vwr_Load(void);

/* A new view of the style on the view-context item; null for a style without view (no error). store: write the
   initial settings into the context item; else load them from it. */
KEL_EXPORT KEL_DataView* VWR_DataView_Create(KEL_TreeItem* context, uint32_t style, int32_t store);
KEL_EXPORT void VWR_DataView_SetStatusTextFunc(KEL_DataView* view, KEL_ClientHandle client, KEL_StatusTextFunc func);
/* Null removes the callback. */
KEL_EXPORT void VWR_SetCreateViewActionFunc(KEL_CreateViewActionFunc func);
/* Schema views take any item (a container with its sub-items), the other views data items only. false after a
   failure. */
KEL_EXPORT bool VWR_DataView_CanContain(KEL_DataView* view, const KEL_TreeItem* item);
/* false after a failure */
KEL_EXPORT bool VWR_DataView_AddItem(KEL_DataView* view, const KEL_TreeItem* item);
/* true when handled, with the result in *result; false after a failure: the host handles the event itself. */
KEL_EXPORT bool VWR_DataView_DispatchMessage(KEL_DataView* view, void* window, uint32_t code, uintptr_t param1,
                                             intptr_t param2, intptr_t* result);
/* Draws what is pending in every view; true when all are done, and true after a failure. */
KEL_EXPORT bool VWR_DataView_Update(KEL_DataView* view);
KEL_EXPORT void VWR_DataView_StoreDesktopData(KEL_DataView* view);
/* Tiles across and down, pixels of a tile across and down, and the file name base (released by the caller); each
   out-address may be null. false after a failure. */
KEL_EXPORT bool VWR_DataView_GetExportInfo(KEL_DataView* view, uint32_t* tilesX, uint32_t* tilesY, uint32_t* tileWidth,
                                           uint32_t* tileHeight, KEL_IString** nameBase);
/* Nothing for null. */
KEL_EXPORT void VWR_DataView_Destroy(KEL_DataView* view);
KEL_EXPORT bool VWR_SetAdminMode(bool on);
KEL_EXPORT bool VWR_SetBusyMode(bool on);

/* 0 after a failure */
KEL_EXPORT uint32_t VWR_GetViewStyleFlags(const KEL_TreeItem* item);
KEL_EXPORT uint32_t VWR_GetDefaultViewStyle(const KEL_TreeItem* item);
KEL_EXPORT bool VWR_CanUseViewStyle(const KEL_TreeItem* item, uint32_t style);
KEL_EXPORT const KEL_Unit* VWR_DataContainer_GetDomain(const KEL_TreeItem* item, int32_t depth, bool includeHidden);
KEL_EXPORT uint32_t VWR_DataContainer_GetItemCount(const KEL_TreeItem* item, const KEL_Unit* unit, int32_t depth,
                                                   bool includeHidden);
KEL_EXPORT const KEL_DataItem* VWR_DataContainer_GetItem(const KEL_TreeItem* item, const KEL_Unit* unit, uint32_t n,
                                                         int32_t depth, bool includeHidden);
/* Opens a palette editor under the container for the classification, or for the theme item (a data item or a
   values unit) whose classification it finds or makes; the host is asked for a window with a KEL_ViewRequest.
   The classification being edited; null after a failure or without a window, and then the items made for the
   editor are taken back. */
KEL_EXPORT const KEL_DataItem* VWR_EditPaletteView_Create(KEL_TreeItem* container, const KEL_TreeItem* classItem,
                                                          const KEL_TreeItem* themeItem);

/* The classification of a data item's values: a data item with DialogType "Classification" below its values unit;
   null when there is none. */
KEL_EXPORT const KEL_DataItem* VWR_DataItem_FindClassification(const KEL_DataItem* item);

KEL_EXTERN_C_END

#endif
