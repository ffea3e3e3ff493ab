// The names in the program's own version information (platform/windows/vemradyne.rc.in), and the
// folder names they give: the program keeps its preferences in <roaming>/Vemra/Vemradyne.
#define COMPANY_NAME "Vemra"
#define PRODUCT_NAME "Vemradyne"
#define COMPANY_FOLDER "Vemra"
#define PRODUCT_FOLDER "Vemradyne"
