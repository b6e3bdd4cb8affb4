/* Control ids of DIALOG_MAIN, shared by the resource script and the tool. */
#define IDC_CAMERA_LIST 101
#define IDC_PROPERTY 102
#define IDC_OUTPUT 103
#define IDC_FIT_VIEW 104
#define IDC_QUIT 105
