// The options' messenger ports: the ports whose connections are always the messenger's, for servers that do not
// announce where their services listen. A row of the Main page, checked on Apply.

#include <QHBoxLayout>

#include "core/PortList.h"
#include "dialogs/OptionsDialog.h"

namespace kestrelite {

QLayout* OptionsDialog::BuildMessengerPortsRow(QWidget* frame) {
    messengerPorts_ = new QLineEdit(QString::fromStdString(PortListText(program_.CurrentMessengerPorts())), frame);
    messengerPorts_->setObjectName("messengerports");
    messengerPorts_->setToolTip(QStringLiteral("Connections to these ports carry the messenger's profile, besides "
                                               "5190 and the ports the messenger's servers name. Separate them "
                                               "with commas."));
    auto* label = new QLabel(QStringLiteral("Messenger por&ts:"), frame);
    label->setObjectName("messengerportslabel");
    label->setBuddy(messengerPorts_);
    messengerPortsError_ = new QLabel(frame);
    messengerPortsError_->setObjectName("messengerPortsError");
    messengerPortsError_->setWordWrap(true);
    messengerPortsError_->hide();
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(messengerPorts_, 1);
    return row;
}

bool OptionsDialog::ApplyMessengerPorts() {
    const QString text = messengerPorts_->text();
    const std::optional<std::vector<std::uint16_t>> ports = ParsePortList(text.toStdString());
    const std::vector<std::uint16_t> before = program_.CurrentMessengerPorts();
    messengerPortsError_->setText(ports ? QString()
                                        : QStringLiteral("\"%1\" is not a list of ports: give whole numbers from 1 to "
                                                         "65535, separated by commas. The ports stay \"%2\".")
                                              .arg(text, QString::fromStdString(PortListText(before))));
    messengerPortsError_->setVisible(!ports);
    if (!ports) {
        tabs_->setCurrentIndex(0);
        return true;
    }
    // messenger.ini appears only once the user changes the ports.
    return *ports == before || program_.ChangeMessengerPorts(*ports);
}

} // namespace kestrelite
