// A host with one declaration that differs from the library's header: it
// declares the dual CRC's data pointer without const, so it asks
// OrboDaredi.dll for ?QV_GetCRC1615@@YAKPAXK@Z, which the DLL does not
// export (it exports ...@@YAKPBXK@Z). It is never run: the binding check
// must name that entry and the nearest export. It links against an import
// library made from the names it asks for (OrboDaredi.def here), as a host
// built against some other copy of the headers would.
unsigned long QV_GetCRC1615(void* pData, unsigned long ulLength);  // deliberately not const void*
unsigned long QV_MStrlen(wchar_t* pList);                         // as the library declares it

int main() {
  char digits[] = "123456789";
  wchar_t list[] = L"a\0";
  return QV_GetCRC1615(digits, 9) == 0x0D2831C3u && QV_MStrlen(list) == 1 ? 0 : 1;
}
