// The names that the layer's test program carries in its version information (probe.rc), with
// every character that a folder name cannot hold, and the folder names they must give. It has no
// icon.
#define COMPANY_NAME "Vemra <Probe>: A/B\\C|D?E* ."
#define PRODUCT_NAME "Layer Probe...   "
#define COMPANY_FOLDER "Vemra _Probe__ A_B_C_D_E_"
#define PRODUCT_FOLDER "Layer Probe"
#define ICON_SIZES
