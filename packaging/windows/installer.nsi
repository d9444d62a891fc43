; The per-user installer of the Windows build (scripts/windows/package.sh
; runs makensis on it). Defines: VERSION, LISTS (the generated list of the
; program folder's files), HELPER (robna_e_setup.exe, the file mover),
; ICON, OUTFILE, SIZE_KB.
; No administrator rights: everything goes under the user's own folders and
; HKEY_CURRENT_USER.
;
; The files are unpacked beside the program folder's own, into a folder of
; their own inside it, and the helper moves them into place: only files this
; installer put there are replaced, and when one cannot be, everything goes
; back, so a failed upgrade leaves the previous version whole. Over the
; first installer's files, which it kept no record of, the helper goes by
; their names.
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "robna_e"
!define DISPLAYNAME "ろびなＰＡＬＳ セーブデータエディタ"
!define DISPLAYNAME_EN "ろびなＰＡＬＳ save editor"
!define PUBLISHER "The robna_e developers"
!define COPYRIGHT "Copyright 2026 The robna_e developers"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
!define SHORTCUT "$SMPROGRAMS\${DISPLAYNAME}.lnk"
!define STAGEDIR "~robna_e.new"
; The sample save: a user may have opened and changed it where it lies.
!define SAMPLE "見本\robna01.dat"
; Explorer's "open with" for .dat files, without taking the type over.
!define APPKEY "Software\Classes\Applications\robna_e.exe"
!define PROGID "robna_e.savedata"
!define OPENWITH "Software\Classes\.dat\OpenWithProgids"

Name "${DISPLAYNAME} ${VERSION}"
BrandingText "${DISPLAYNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTKEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1041 "ProductName" "${DISPLAYNAME}"
VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileDescription" "${DISPLAYNAME} セットアップ"
VIAddVersionKey /LANG=1041 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "ProductName" "${DISPLAYNAME_EN}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${DISPLAYNAME_EN} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "起動する"
!define MUI_FINISHPAGE_RUN_FUNCTION StartEditor
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; Waits until the editor is closed: its guard, the named mutex "AppMutex",
; says whether it runs. The user is asked to close it; in silent mode, and
; when the user cancels, nothing is changed and the exit code is 2.
!macro WAIT_FOR_EDITOR un
Function ${un}WaitForEditor
    ${Do}
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "AppMutex") p .r0'
        ${If} $0 == 0
            ${Break}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        DetailPrint "${DISPLAYNAME} が起動しています。"
        ${If} ${Silent}
            SetErrorLevel 2
            Abort "${DISPLAYNAME} が起動しているため、何も変更していません。"
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "${DISPLAYNAME}（robna_e）が起動しています。$\r$\n終了してから「再試行」を押してください。" \
            IDRETRY retry
        SetErrorLevel 2
        Abort "何も変更していません。"
    retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_EDITOR ""
!insertmacro WAIT_FOR_EDITOR "un."

; The helper's lines into the details; $1 is the last (why it failed).
!macro SHOW_LOG un
Function ${un}ShowLog
    StrCpy $1 ""
    ClearErrors
    FileOpen $2 "$PLUGINSDIR\setup.log" r
    ${IfNot} ${Errors}
        ${Do}
            ClearErrors
            FileReadUTF16LE $2 $3
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${Do}
                StrCpy $4 $3 1 -1
                ${If} $4 == "$\n"
                ${OrIf} $4 == "$\r"
                    StrCpy $3 $3 -1
                ${Else}
                    ${Break}
                ${EndIf}
            ${Loop}
            DetailPrint "$3"
            StrCpy $1 $3
        ${Loop}
        FileClose $2
    ${EndIf}
FunctionEnd
!macroend
!insertmacro SHOW_LOG ""
!insertmacro SHOW_LOG "un."

Function .onInit
    SetShellVarContext current
FunctionEnd

Function StartEditor
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\robna_e.exe"'
FunctionEnd

Section "Install"
    SetShellVarContext current
    Call WaitForEditor
    InitPluginsDir
    File "/oname=$PLUGINSDIR\robna_e_setup.exe" "${HELPER}"
    RMDir /r "$INSTDIR\${STAGEDIR}"
    !include "${LISTS}\install.nsh"
    WriteUninstaller "$INSTDIR\${STAGEDIR}\uninstall.exe"
    ; Out of the folders the helper moves and removes.
    SetOutPath "$PLUGINSDIR"
    ClearErrors
    ExecWait '"$PLUGINSDIR\robna_e_setup.exe" install "$INSTDIR" "$INSTDIR\${STAGEDIR}" "${UNINSTKEY}" "$PLUGINSDIR\setup.log" --keep "${SAMPLE}"' $0
    ${If} ${Errors}
        StrCpy $0 1
    ${EndIf}
    Call ShowLog
    ${If} $0 != 0
        RMDir /r "$INSTDIR\${STAGEDIR}"
        RMDir "$INSTDIR"
        MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
        SetErrorLevel 3
        Abort "インストールできませんでした。"
    ${EndIf}

    ; The shortcut starts in the program's folder.
    SetOutPath "$INSTDIR"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\robna_e.exe" "" "$INSTDIR\robna_e.exe" 0
    WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${DISPLAYNAME}"
    WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\robna_e.exe"
    WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" ${SIZE_KB}

    WriteRegStr HKCU "${APPKEY}" "FriendlyAppName" "${DISPLAYNAME}"
    WriteRegStr HKCU "${APPKEY}\SupportedTypes" ".dat" ""
    WriteRegStr HKCU "${APPKEY}\DefaultIcon" "" "$INSTDIR\robna_e.exe,0"
    WriteRegStr HKCU "${APPKEY}\shell\open\command" "" '"$INSTDIR\robna_e.exe" "%1"'
    WriteRegStr HKCU "Software\Classes\${PROGID}" "" "ろびなＰＡＬＳ セーブデータ"
    WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\robna_e.exe,0"
    WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\robna_e.exe" "%1"'
    WriteRegStr HKCU "${OPENWITH}" "${PROGID}" ""
    ; SHCNE_ASSOCCHANGED: Explorer reads the associations again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; A key that holds nothing any more (no value, no subkey) goes.
!macro DELETE_IF_EMPTY key
    ClearErrors
    EnumRegKey $0 HKCU "${key}" 0
    ${If} $0 == ""
        ClearErrors
        EnumRegValue $0 HKCU "${key}" 0
        ${If} $0 == ""
            ClearErrors
            ReadRegStr $0 HKCU "${key}" ""
            ${If} ${Errors}
                DeleteRegKey /ifempty HKCU "${key}"
            ${EndIf}
        ${EndIf}
    ${EndIf}
!macroend

; Removes the files the installer put there and that are still as it put
; them (the helper says in the details which it left); the user's saves,
; backups and the windows' placement values stay, and so does a folder that
; still holds something of the user's. Files already gone are no failure.
Section "Uninstall"
    SetShellVarContext current
    Call un.WaitForEditor
    InitPluginsDir
    File "/oname=$PLUGINSDIR\robna_e_setup.exe" "${HELPER}"
    SetOutPath "$PLUGINSDIR"
    ClearErrors
    ExecWait '"$PLUGINSDIR\robna_e_setup.exe" uninstall "$INSTDIR" "${UNINSTKEY}" "$PLUGINSDIR\setup.log"' $0
    ${If} ${Errors}
        StrCpy $0 1
    ${EndIf}
    Call un.ShowLog
    ${If} $0 != 0
        MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
        SetErrorLevel 3
        Abort "アンインストールできませんでした。"
    ${EndIf}
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${APPKEY}"
    DeleteRegKey HKCU "Software\Classes\${PROGID}"
    DeleteRegValue HKCU "${OPENWITH}" "${PROGID}"
    !insertmacro DELETE_IF_EMPTY "${OPENWITH}"
    !insertmacro DELETE_IF_EMPTY "Software\Classes\.dat"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    DeleteRegKey HKCU "${UNINSTKEY}"
SectionEnd
