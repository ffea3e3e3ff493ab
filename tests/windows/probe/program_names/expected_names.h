// The names in the program's own version information (platform/windows/vemradyne.rc.in), and the
// folder names they give: the program keeps its preferences in <roaming>/Vemra/Vemradyne. Its icon
// comes in the sizes Windows asks for, from the taskbar's 16 px to Explorer's 256 px.
#define COMPANY_NAME "Vemra"
#define PRODUCT_NAME "Vemradyne"
#define COMPANY_FOLDER "Vemra"
#define PRODUCT_FOLDER "Vemradyne"
#define ICON_SIZES 16, 24, 32, 48, 64, 128, 256
