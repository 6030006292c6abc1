; The peer of the install benchmark: an NSIS installer that does the silent install's work
; with the same payload. Built by bench/instalacion:
;   makensis -DCARGA=FOLDER -DCOMPRESOR=zlib|"/SOLID lzma" -DSALIDA=EXE bench/nsis.nsi
; Run as EXE /S /D=FOLDER: every file of the payload into $INSTDIR, for the current user,
; then an uninstall key with the values ours writes, its size from a walk of the folder.
Target amd64-unicode
!include "FileFunc.nsh"

Name "Banco"
OutFile "${SALIDA}"
SetCompressor ${COMPRESOR}
RequestExecutionLevel user
SilentInstall silent
InstallDir "$LOCALAPPDATA\Banco"

!define CLAVE "Software\Microsoft\Windows\CurrentVersion\Uninstall\BancoNSIS"

Section
  SetOutPath "$INSTDIR"
  File /r "${CARGA}/*"
  WriteRegStr HKCU "${CLAVE}" "DisplayName" "Banco"
  WriteRegStr HKCU "${CLAVE}" "DisplayVersion" "1.0.0"
  WriteRegStr HKCU "${CLAVE}" "Publisher" "Banco"
  WriteRegStr HKCU "${CLAVE}" "InstallLocation" '"$INSTDIR"'
  WriteRegStr HKCU "${CLAVE}" "DisplayIcon" '"$INSTDIR\Tendora.exe"'
  WriteRegStr HKCU "${CLAVE}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${CLAVE}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${CLAVE}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${CLAVE}" "NoModify" 1
  WriteRegDWORD HKCU "${CLAVE}" "NoRepair" 1
  WriteRegStr HKCU "${CLAVE}" "InstallDate" "20261216"
SectionEnd
