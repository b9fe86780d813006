# Files installed with the quillbox target: its icon, launcher entry and AppStream data, its
# manual page and copyright; and, for the Debian package, its changelog and lintian overrides.

# Icon themes want PNG files, software centres 64x64 and more. A small Qt tool converts the drawn
# 32x32 XPM when building, by nearest neighbour: 64x64 and 128x128 repeat every source pixel
# alike, 48x48, which themes expect too, every other one.
add_executable(quillbox-xpmtopng tools/xpmtopng.cpp)
target_link_libraries(quillbox-xpmtopng PRIVATE Qt6::Gui)

set(quillbox_icon_source ${PROJECT_SOURCE_DIR}/ui/icons/Quillbox.xpm)
set(quillbox_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(quillbox_icon_files)
foreach(size IN ITEMS 32 48 64 128)
    set(icon ${quillbox_icon_dir}/${size}x${size}/${QUILLBOX_APP_ID}.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${quillbox_icon_dir}/${size}x${size}
        COMMAND quillbox-xpmtopng ${quillbox_icon_source} ${icon} ${size}
        DEPENDS quillbox-xpmtopng ${quillbox_icon_source}
        COMMENT "Converting the application icon to ${size}x${size} PNG"
        VERBATIM)
    list(APPEND quillbox_icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quillbox-icons ALL DEPENDS ${quillbox_icon_files})
# Lets the tests find the generated icons without knowing this directory's layout.
set_target_properties(quillbox-icons PROPERTIES QUILLBOX_ICON_DIR ${quillbox_icon_dir})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUILLBOX_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUILLBOX_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillbox RENAME copyright)

# Debian wants the manual page and the changelog compressed by `gzip -9n`: no name and no time in
# the header, so that every build gives the same bytes.
set(quillbox_doc_files)
foreach(source IN ITEMS ${CMAKE_CURRENT_LIST_DIR}/quillbox.1 ${QUILLBOX_CHANGELOG})
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND gzip -9nf ${copy}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    list(APPEND quillbox_doc_files ${copy}.gz)
endforeach()
add_custom_target(quillbox-docs ALL DEPENDS ${quillbox_doc_files})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillbox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The Debian package's own files go into the package alone (cmake/Packaging.cmake), not into a
# plain install, where a packager's tools would bring their own.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillbox COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/quillbox.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quillbox
    COMPONENT debian EXCLUDE_FROM_ALL)
