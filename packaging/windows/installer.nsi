; The Windows installer (makensis, NSIS 3, Debian's package nsis): the VST3 where every host looks,
; the Standalone app and the command-line tool in a folder of the user's choice (Program Files by
; default) with a Start-menu entry, and an uninstaller registered under "Apps & features".
;
; Built by make_windows_installer (scripts/lib/mingw.sh) with these defines:
;   VERSION   the version, three numbers (0.1.1)
;   STAGE     the folder with "Vozuzi Davaz.vst3", "Vozuzi Davaz.exe", vozuzi.exe, README.txt
;             and LICENSE.txt, as they are installed
;   SIZE_KB   the installed size in KiB, shown in "Apps & features"
;   OUTFILE   the installer to write
;
; Silent use: SETUP.exe /S [/D=FOLDER] installs (FOLDER for the programs, last on the line, no
; quotes); "FOLDER\Uninstall.exe" /S removes everything again. An installation already there (this
; version or another) is removed first, so that installing again or over an older version leaves
; one installation with this version's files only.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define PRODUCT "Vozuzi Davaz"
!define COMPANY "Ridided Studios"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${COMPANY}\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${SETTINGS_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}"

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, a three-band upward and downward compressor:$\r$\n$\r$\n\
  - the VST3 plug-in, in $\"Common Files\VST3$\" where every VST3 host looks for it;$\r$\n\
  - the stand-alone application, with an entry in the Start menu;$\r$\n\
  - vozuzi.exe, the command-line tool.$\r$\n$\r$\n\
  An installation of ${PRODUCT} already on this computer is replaced.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_DIRECTORYPAGE_TEXT_TOP "The stand-alone application and vozuzi.exe go into this folder. \
  The VST3 plug-in always goes into $\"Common Files\VST3$\", where hosts look for it."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Removes the installation registered under "Apps & features", whichever version it is, with its
; own uninstaller, and waits for it (_?= keeps the uninstaller in place instead of copying itself
; away and returning at once; it then leaves itself behind, and is deleted here).
Function RemovePrevious
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\Uninstall.exe"
        DetailPrint "Removing the installation in $0"
        ExecWait '"$0\Uninstall.exe" /S _?=$0' $1
        ${If} $1 != 0
            DetailPrint "The previous uninstaller ended with $1"
        ${EndIf}
        Delete "$0\Uninstall.exe"
        RMDir "$0"
    ${EndIf}
FunctionEnd

Section "Install"
    SetShellVarContext all
    Call RemovePrevious

    SetOutPath "$INSTDIR"
    File "${STAGE}\${PRODUCT}.exe"
    File "${STAGE}\vozuzi.exe"
    File "${STAGE}\README.txt"
    File "${STAGE}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; The whole bundle: hosts read the folder, not only the DLL inside it.
    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
    SetOutPath "${VST3_DIR}\${PRODUCT}.vst3"
    File /r "${STAGE}\${PRODUCT}.vst3\*.*"

    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0 \
        SW_SHOWNORMAL "" "Three-band upward and downward compressor"

    WriteRegStr HKLM "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put there: files by name, so that a folder chosen for the
; programs that holds anything else keeps it. The folders go only when they are empty, except the
; VST3 bundle, which is ours as a whole. The Standalone app's settings in each user's AppData are
; the users' own and stay.
Section "Uninstall"
    SetShellVarContext all
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\vozuzi.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
    RMDir "${VST3_DIR}"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKLM "Software\${COMPANY}"
SectionEnd
